if (fld.options === undefined) {
          outstr = "ERROR|Field is not SELECT";
        } else {
          var look = %s;
          for (var i = 0; i < fld.options.length; i++) {
            if (fld.options[i].text.toUpperCase().indexOf(look) >= 0) {
              fld.selectedIndex = i;
              break;
            }
          }
        }
