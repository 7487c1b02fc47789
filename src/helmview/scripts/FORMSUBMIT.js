(function () {
  %s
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
    } else if (frm === helm.LOOSE) {
      outstr = "ERROR|Fields outside a form have no form to submit: click the page's button instead";
    } else {
      /* As the user's Enter: the page's submit handler and the browser's checks run; a
         disabled default button refuses it */
      var why = helm.refusal(frm);
      var button = helm.defaultbutton(frm);
      if (why !== "") {
        outstr = "ERROR|" + why;
      } else if (button !== null && helm.disabled(button)) {
        outstr = "ERROR|The form was not submitted: its submit button \"" + helm.label(button) +
                 "\" is disabled";
      } else {
        /* the prototype's method: a field called "requestSubmit" shadows the form's own */
        win.HTMLFormElement.prototype.requestSubmit.call(frm);
      }
    }
  }
  myextension.sendresulttobrowser(outstr, "submit");
})();
