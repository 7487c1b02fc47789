(function () {
  function isblank(s) {
    return s === undefined || s === null || String(s).trim() === "";
  }
  function nodetext(node) {
    var s = "";
    if (node.nodeType === 1) {
      var tag = String(node.tagName).toUpperCase();
      if (tag === "SCRIPT" || tag === "STYLE" || !node.hasChildNodes()) {
        return "";
      }
      var seen = false;
      for (var i = 0; i < node.childNodes.length; i++) {
        var c = node.childNodes[i];
        if (c.nodeType === 1 || c.nodeType === 3) {
          seen = true;
          var t = nodetext(c);
          if (!isblank(t)) {
            s += t;
          }
        }
      }
      if (!seen && !isblank(node.innerText)) {
        s = node.innerText + "\r\n";
      }
      return s;
    }
    if (node.nodeType === 3 && !isblank(node.wholeText)) {
      return node.wholeText + "\r\n";
    }
    return "";
  }
  var outstr;
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    outstr = nodetext(d.documentElement);
  }
  myextension.sendresulttobrowser(outstr, "gettext");
})();
