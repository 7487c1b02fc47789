(function () {
  /* The text as it reads on the screen: white space collapsed and trimmed; an image-map area
     has no text property and reads "undefined" */
  function linktext(link) {
    var t = link.text;
    return t === undefined ? String(t) : String(t).replace(/\s+/g, " ").trim();
  }
  var outstr = "";
  var win = %s;
  if (win === undefined || win === null) {
    outstr = "ERROR|Frame is not found";
  } else {
    var d = win.document;
    for (var i = 0; i < d.links.length; i++) {
      var l = d.links[i];
      outstr += l.href + "|" + linktext(l) + "\r\n";
    }
  }
  myextension.sendresulttobrowser(outstr, "getlinks");
})();
