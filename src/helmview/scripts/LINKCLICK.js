(function () {
  /* Link texts are compared as they read on the screen: white space collapsed and trimmed */
  function screentext(t) {
    return String(t).replace(/\s+/g, " ").trim();
  }
  %s
  var outstr;
  var win;
  %s
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    var chosen = null;
    text = screentext(text);
    for (var i = 0; i < d.links.length; i++) {
      var l = d.links[i].href;
      /* an image-map area has no text property and reads "undefined", as in GETLINKS */
      var t = screentext(d.links[i].text);
      var refok;
      if (exactref) {
        refok = ref === l;
      } else {
        refok = ref === "" || l.indexOf(ref) >= 0;
      }
      var textok;
      if (exacttext) {
        textok = cs ? text === t : text.toUpperCase() === t.toUpperCase();
      } else if (text === "") {
        textok = true;
      } else {
        textok = cs ? t.indexOf(text) >= 0 : t.toUpperCase().indexOf(text.toUpperCase()) >= 0;
      }
      if (refok && textok) {
        chosen = d.links[i];
      }
    }
    if (chosen !== null) {
      chosen.click();
      outstr = "OK";
    } else {
      outstr = "ERROR|Link not found";
    }
  }
  myextension.sendresulttobrowser(outstr, "linkclick");
})();
