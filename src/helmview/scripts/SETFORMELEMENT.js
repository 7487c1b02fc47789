(function () {
  %s
  /* The page sees the value as if the user had typed or chosen it: input and change follow,
     and check boxes and radio buttons are clicked, once and only when their state differs */
  var fireevents = true;
  function fire(el, type) {
    el.dispatchEvent(new Event(type, { bubbles: true, composed: true }));
  }
  function setchecked(el, want) {
    fireevents = false;
    if (el.checked === want) {
      return;
    }
    el.click();
    if (el.checked !== want) {
      el.checked = want;
      fireevents = true;
    }
  }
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
        %s
        if (outstr === "OK" && fireevents) {
          fire(fld, "input");
          fire(fld, "change");
        }
      }
    }
  }
  myextension.sendresulttobrowser(outstr, "setformelement");
})();
