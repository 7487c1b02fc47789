(function () {
  var outstr = "";
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    for (var i = 0; i < d.links.length; i++) {
      var l = d.links[i];
      outstr += l.href + "|" + l.text + "\r\n";
    }
  }
  myextension.sendresulttobrowser(outstr, "getlinks");
})();
