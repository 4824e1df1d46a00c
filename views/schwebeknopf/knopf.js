// The floating button's behaviour. Deliberately without imports, so no shared bundle: this window
// must keep working when the main bundle is broken. A file of its own because the pages'
// policy runs no inline script.
(function () {
  "use strict";
  // A mouse nearly always wanders a pixel or two while pressed: up to this far on
  // both axes the release is still a click.
  var SCHWELLE = 4;
  var bruecke = window.__WORTFANG__;
  var knopf = document.getElementById("knopf");
  var druckpunkt = null; // screen coordinates of the left button's press
  var gezogen = false; // this press became a drag
  // A drag whose new place is not reported yet: the window's place when it began.
  var offen = null;

  // A button has nobody to tell about a failure.
  function befehl(name, args) {
    if (!bruecke) return Promise.resolve(null);
    return bruecke.invoke(name, args).catch(function () {
      return null;
    });
  }

  function ort() {
    return bruecke ? bruecke.window.outerPosition() : Promise.reject(new Error("ohne Kern"));
  }

  function zustand(nimmtAuf) {
    document.body.setAttribute("data-aufnahme", nimmtAuf ? "ja" : "nein");
    knopf.setAttribute("aria-label", nimmtAuf ? "Aufnahme beenden" : "Aufnahme starten");
  }

  // The window manager moves the window and the page sees nothing meanwhile, not even the
  // release. The move is over when the page next sees the pointer with no button held
  // (right at the drop, or when it next comes or goes); a pointer that slipped off the
  // button before the move began still holds the button. Reported once the window stands
  // elsewhere than where the drag began. `zuletzt`: a new press, so no later look comes.
  function abgelegtPruefen(zuletzt) {
    var zug = offen;
    if (!zug) return;
    if (zuletzt) offen = null;
    Promise.all([zug.von, ort()])
      .then(function (orte) {
        var von = orte[0];
        var jetzt = orte[1];
        if (von && von.x === jetzt.x && von.y === jetzt.y) return;
        if (!zuletzt && offen !== zug) return;
        if (offen === zug) offen = null;
        befehl("schwebeknopf_abgelegt", { x: jetzt.x, y: jetzt.y });
      })
      .catch(function () {});
  }

  function ohneTaste(e) {
    if (!(e.buttons & 1)) abgelegtPruefen(false);
  }

  knopf.addEventListener("mousedown", function (e) {
    if (e.button !== 0) return;
    abgelegtPruefen(true);
    druckpunkt = { x: e.screenX, y: e.screenY };
    gezogen = false;
    knopf.classList.add("gedrueckt");
  });

  document.addEventListener("mousemove", function (e) {
    if (offen) return ohneTaste(e);
    if (!druckpunkt || gezogen) return;
    if (Math.abs(e.screenX - druckpunkt.x) <= SCHWELLE && Math.abs(e.screenY - druckpunkt.y) <= SCHWELLE) return;
    gezogen = true;
    knopf.classList.remove("gedrueckt");
    offen = {
      von: ort().catch(function () {
        return null;
      }),
    };
    // The window manager moves the window from here on; the page sees no release.
    if (bruecke) bruecke.window.startDragging().catch(function () {});
  });

  document.addEventListener("mouseup", function (e) {
    if (e.button !== 0) return;
    knopf.classList.remove("gedrueckt");
    if (druckpunkt && !gezogen) befehl("schwebeknopf_geklickt");
    druckpunkt = null;
    ohneTaste(e);
  });

  document.documentElement.addEventListener("mouseenter", ohneTaste);
  document.documentElement.addEventListener("mouseleave", ohneTaste);
  window.addEventListener("blur", function () {
    abgelegtPruefen(false);
  });

  if (bruecke) {
    bruecke.listen("knopf-zustand", function (nutzlast) {
      zustand(!!(nutzlast && nutzlast.nimmtAuf));
    });
    bruecke.log(3, "[KNOPF] Schwebeknopf geladen").catch(function () {});
  }
})();
