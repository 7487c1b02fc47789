(function () {
  var outstr;
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    outstr = d.documentElement.innerHTML;
  }
  myextension.sendresulttobrowser(outstr, "gethtml");
})();
