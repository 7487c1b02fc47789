(function () {
  %s
  function txt(x) {
    return x === undefined || x === null ? "" : String(x);
  }
  function fieldvalue(el) {
    var type = txt(el.type);
    if (type === "select-multiple") {
      var v = "";
      for (var k = 0; k < el.options.length; k++) {
        if (el.options[k].selected) {
          v += el.options[k].text + ";";
        }
      }
      return v;
    }
    if (type === "checkbox" || type === "radio") {
      return el.checked ? "1" : "0";
    }
    return txt(el.value);
  }
  var outstr = "";
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    function records(num, name, list) {
      for (var j = 0; j < list.length; j++) {
        var el = list[j];
        outstr += num + "|" + name + "|" + j + "|" + txt(el.name) + "|" + txt(el.tagName) +
                  "|" + txt(el.type) + "|" + fieldvalue(el) + "\r\n\f\r\n";
      }
    }
    for (var i = 0; i < d.forms.length; i++) {
      var frm = d.forms[i];
      /* getAttribute: a field called "name" would shadow the form's name property */
      records(i, txt(frm.getAttribute("name")), helm.fields(d, frm));
    }
    records(-1, "", helm.fields(d, helm.LOOSE));
  }
  myextension.sendresulttobrowser(outstr, "getforms");
})();
