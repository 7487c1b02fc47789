(function () {
  var outstr = "OK";
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    var frm;
    %s
    if (frm === undefined || frm === null) {
      outstr = "ERROR|Form is not found";
    } else {
      /* the prototype's submit: a field called "submit" shadows the form's own method */
      win.HTMLFormElement.prototype.submit.call(frm);
    }
  }
  myextension.sendresulttobrowser(outstr, "submit");
})();
