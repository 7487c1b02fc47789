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
    /* A plain-text document shows all of itself, and laying out megabytes of it only to read
       it back would outlast the answer's time */
    if (d.contentType === "text/plain") {
      outstr = root ? String(root.textContent) : "";
    } else {
      outstr = root ? String(root.innerText) : "";
    }
    if (outstr !== "" && outstr.charAt(outstr.length - 1) !== "\n") {
      outstr += "\n";
    }
  }
  myextension.sendresulttobrowser(outstr, "gettext");
})();
