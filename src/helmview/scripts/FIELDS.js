var helm = (function () {
  /* Fields are reached as the user reaches them: a form's own elements, then the fields inside
     the open shadow roots below the form; the fields outside any form make one more set
     ("-1"). Values are set through the prototype's setter, as typing does, so that libraries
     that keep their own copy of the value see the change. */
  var LOOSE = { loose: true };
  function isfield(el) {
    var t = el.tagName;
    return t === "INPUT" || t === "SELECT" || t === "TEXTAREA" || t === "BUTTON";
  }
  function shadowfields(root, list) {
    var all = root.querySelectorAll("*");
    for (var i = 0; i < all.length; i++) {
      if (isfield(all[i])) {
        list.push(all[i]);
      }
      if (all[i].shadowRoot) {
        shadowfields(all[i].shadowRoot, list);
      }
    }
  }
  function hostsbelow(root, list, outside) {
    var all = root.querySelectorAll("*");
    for (var i = 0; i < all.length; i++) {
      if (all[i].shadowRoot && (!outside || all[i].closest("form") === null)) {
        shadowfields(all[i].shadowRoot, list);
      }
    }
  }
  function fields(d, frm) {
    var list = [];
    if (frm === LOOSE) {
      var all = d.querySelectorAll("input,select,textarea,button");
      for (var i = 0; i < all.length; i++) {
        if (all[i].form === null) {
          list.push(all[i]);
        }
      }
      hostsbelow(d, list, true);
      return list;
    }
    for (var k = 0; k < frm.elements.length; k++) {
      list.push(frm.elements[k]);
    }
    hostsbelow(frm, list, false);
    return list;
  }
  function label(el) {
    return el.name || el.id || String(el.tagName).toLowerCase();
  }
  function named(list, name, occurrence) {
    var n = 0;
    if (name === "") {
      return null;
    }
    for (var i = 0; i < list.length; i++) {
      if (list[i].name === name) {
        if (n === occurrence) {
          return list[i];
        }
        n++;
      }
    }
    return null;
  }
  function byid(list, name) {
    if (name === "") {
      return null;
    }
    for (var i = 0; i < list.length; i++) {
      if (list[i].id === name) {
        return list[i];
      }
    }
    return null;
  }
  function disabled(el) {
    return el.disabled === true || (el.matches !== undefined && el.matches(":disabled"));
  }
  function issubmit(el) {
    var type = String(el.type).toLowerCase();
    return (el.tagName === "BUTTON" && type === "submit") ||
           (el.tagName === "INPUT" && (type === "submit" || type === "image"));
  }
  return {
    LOOSE: LOOSE,
    fields: fields,
    label: label,
    disabled: disabled,
    issubmit: issubmit,
    form: function (d, which) {
      return typeof which === "number" ? d.forms[which] : d.forms.namedItem(which);
    },
    at: function (d, frm, index) {
      return fields(d, frm)[index];
    },
    /* By name as the form itself names its elements, else among the fields it cannot see */
    item: function (d, frm, name) {
      var found = frm === LOOSE ? null : frm.elements.namedItem(name);
      if (found === null) {
        var list = fields(d, frm);
        found = named(list, name, 0) || byid(list, name);
      }
      return found;
    },
    field: function (d, frm, name, occurrence) {
      return named(fields(d, frm), name, occurrence);
    },
    setvalue: function (el, value) {
      var proto = Object.getPrototypeOf(el), desc;
      while (proto !== null && !(desc = Object.getOwnPropertyDescriptor(proto, "value"))) {
        proto = Object.getPrototypeOf(proto);
      }
      if (desc !== undefined && typeof desc.set === "function") {
        desc.set.call(el, value);
      } else {
        el.value = value;
      }
    },
    /* Why the browser refuses to submit the form, the way it tells the user; "" when it does not */
    refusal: function (frm) {
      if (frm === LOOSE || frm.noValidate) {
        return "";
      }
      for (var i = 0; i < frm.elements.length; i++) {
        var el = frm.elements[i];
        if (el.willValidate && el.validity !== undefined && !el.validity.valid) {
          return "The browser refused the form: field \"" + label(el) + "\": " + el.validationMessage;
        }
      }
      return "";
    },
    /* The button the user's Enter presses: the form's first submit button */
    defaultbutton: function (frm) {
      for (var i = 0; i < frm.elements.length; i++) {
        if (issubmit(frm.elements[i])) {
          return frm.elements[i];
        }
      }
      return null;
    }
  };
})();
