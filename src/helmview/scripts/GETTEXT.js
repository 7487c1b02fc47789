(function () {
  /* The text as the user sees it: the engine's rendered text, so hidden elements, noscript
     and template content stay out */
  var outstr;
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    var root = d.body || d.documentElement;
    outstr = root ? String(root.innerText) : "";
    if (outstr !== "" && outstr.charAt(outstr.length - 1) !== "\n") {
      outstr += "\n";
    }
  }
  myextension.sendresulttobrowser(outstr, "gettext");
})();
