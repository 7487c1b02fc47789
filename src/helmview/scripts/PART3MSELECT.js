if (fld.options === undefined) {
          outstr = "ERROR|Field is not MULTISELECT";
        } else {
          var looks = [%s];
          for (var i = 0; i < fld.options.length; i++) {
            var opt = fld.options[i];
            var optext = opt.text.toUpperCase();
            opt.selected = false;
            for (var k = 0; k < looks.length; k++) {
              if (optext.indexOf(looks[k]) >= 0) {
                opt.selected = true;
                break;
              }
            }
          }
        }
