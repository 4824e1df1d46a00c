// A page inside a frame of one of our windows. Asked by the window's page, it tries to run a
// command straight through the channel to the core, and tells the window what came back.
window.addEventListener("message", async (anfrage) => {
  if (anfrage.data !== "los") return;
  const art = window.origin === window.parent.origin ? "gleicher Ursprung" : "fremd";
  const kanal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wortfang;
  let ergebnis = "kein Kanal";
  if (kanal) {
    const nachricht = { kind: "invoke", name: "log_voice_cmd", args: { message: JSON.stringify({ vomRahmen: art }) } };
    try {
      ergebnis = { antwort: JSON.parse(await kanal.postMessage(JSON.stringify(nachricht))) };
    } catch (fehler) {
      ergebnis = { fehler: String(fehler) };
    }
  }
  window.parent.postMessage({ art, ergebnis }, "*");
});
