(function () {
  %s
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
      } else if (helm.disabled(fld)) {
        outstr = "ERROR|The button \"" + helm.label(fld) + "\" is disabled";
      } else {
        /* A submit button whose form the browser refuses submits nothing */
        var why = helm.issubmit(fld) && fld.form && !fld.formNoValidate ? helm.refusal(fld.form) : "";
        if (why !== "") {
          outstr = "ERROR|" + why;
        } else {
          fld.click();
        }
      }
    }
  }
  myextension.sendresulttobrowser(outstr, "buttonclick");
})();
