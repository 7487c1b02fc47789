(function () {
  function getfield(frm, name, occurrence) {
    var n = 0;
    for (var i = 0; i < frm.elements.length; i++) {
      if (frm.elements[i].name === name) {
        if (n === occurrence) {
          return frm.elements[i];
        }
        n++;
      }
    }
    return null;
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
      }
    }
  }
  myextension.sendresulttobrowser(outstr, "setformelement");
})();
