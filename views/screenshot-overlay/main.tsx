// Entry of the crop overlay's page.

import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import "../shared/ui/design.css";
import "./overlay.css";
import { installLogger } from "../shared/kern/logger";
import { applyTheme, theme } from "../shared/einstellungen/einstellungen";
import { abbrechen, bildHolen, zuschneiden } from "./ablauf";
import { Overlay } from "./Overlay";

function Seite() {
  const [bild, setBild] = useState<string | null>(null);
  useEffect(() => {
    void bildHolen().then(setBild);
  }, []);
  return (
    <Overlay
      bild={bild}
      zuschneiden={zuschneiden}
      abbrechen={abbrechen}
      verhaeltnis={() => globalThis.devicePixelRatio}
    />
  );
}

installLogger();
console.log("[SCREENSHOT] Bildschirmausschnitt geladen");
applyTheme(theme());
render(<Seite />, document.getElementById("app")!);
