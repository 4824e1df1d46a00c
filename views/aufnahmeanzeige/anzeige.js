// The recording indicator's behaviour. Deliberately without imports, so no shared bundle: this window
// must keep working when the main bundle is broken. A file of its own because the pages'
// policy runs no inline script.
(function () {
  "use strict";
  var GROESSEN = ["normal", "kompakt", "mini"];
  var STILE = ["voll", "glas"];
  var body = document.body;
  var wort = document.querySelector(".wort");
  var zeit = document.querySelector(".zeit");
  var text = document.querySelector(".text");
  var b = window.__WORTFANG__;

  // Whole seconds as "m:ss"; the minutes are neither padded nor capped.
  function zeitText(ms) {
    var sekunden = Math.max(0, Math.floor(ms / 1000));
    var rest = sekunden % 60;
    return Math.floor(sekunden / 60) + ":" + (rest < 10 ? "0" : "") + rest;
  }

  var beginn = 0;
  var takt = null;
  function anhalten() {
    if (takt !== null) clearInterval(takt);
    takt = null;
  }
  function zaehlen() {
    zeit.textContent = zeitText(performance.now() - beginn);
  }

  // The window is hidden and shown between dictations, not reloaded: every start
  // begins afresh.
  function aufnahmeStart() {
    anhalten();
    body.dataset.phase = "aufnahme";
    wort.textContent = "Aufnahme";
    text.textContent = "";
    beginn = performance.now();
    zeit.textContent = "0:00";
    takt = setInterval(zaehlen, 250);
  }
  function arbeit() {
    anhalten();
    body.dataset.phase = "arbeit";
    wort.textContent = "Transkribiere…";
  }
  // With `zwischenablage` the text did not land: no check mark, the way to paste it instead.
  function ergebnis(nutzlast) {
    anhalten();
    text.textContent = nutzlast && typeof nutzlast.text === "string" ? nutzlast.text : "";
    body.dataset.ablage = nutzlast && nutzlast.zwischenablage === true ? "ja" : "nein";
    body.dataset.phase = "ergebnis";
  }
  // Unknown names fall back instead of leaving the indicator without a look.
  function aussehen(nutzlast) {
    var groesse = nutzlast && nutzlast.groesse;
    var stil = nutzlast && nutzlast.stil;
    body.dataset.groesse = GROESSEN.indexOf(groesse) >= 0 ? groesse : "normal";
    body.dataset.stil = STILE.indexOf(stil) >= 0 ? stil : "voll";
  }

  try {
    b.listen("aufnahme-start", aufnahmeStart);
    b.listen("aufnahme-stop", anhalten);
    b.listen("anzeige-arbeit", arbeit);
    b.listen("anzeige-ergebnis", ergebnis);
    b.listen("anzeige-aussehen", aussehen);
  } catch (e) {
    // Nothing would ever start or stop the count: no number rather than a wrong one.
    zeit.remove();
  }
})();
