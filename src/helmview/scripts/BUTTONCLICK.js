(function () {
  var outstr = "OK";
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
      } else {
        fld.click();
      }
    }
  }
  myextension.sendresulttobrowser(outstr, "buttonclick");
})();
