(function () {
  %s
  var outstr;
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    var frm, fld;
    %s
    if (frm === undefined || frm === null) {
      outstr = "ERROR|Form is not found";
    } else {
      %s
      if (fld === undefined || fld === null) {
        outstr = "ERROR|Form element is not found";
      } else if (fld.tagName !== "SELECT") {
        outstr = "ERROR|Element is not SELECT";
      } else {
        var texts = [];
        for (var i = 0; i < fld.options.length; i++) {
          texts.push(fld.options[i].text);
        }
        outstr = texts.join(";");
      }
    }
  }
  myextension.sendresulttobrowser(outstr, "getselectoptions");
})();
