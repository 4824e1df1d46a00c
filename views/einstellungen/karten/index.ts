// Each section's content, by the section's key; the frame draws title and subtitle around it.

import type { FunctionComponent } from "preact";
import type { AbschnittsSchluessel } from "../abschnitte";
import { OberflaecheKarte } from "./Oberflaeche";
import { StartKarte } from "./Start";
import { SpracherkennungKarte } from "./Spracherkennung";
import { NachbearbeitungKarte } from "./Nachbearbeitung";
import { AudioKarte } from "./Audio";
import { AblaufKarte } from "./Ablauf";
import { DiktiermodusKarte } from "./Diktiermodus";
import { AufnahmeanzeigeKarte } from "./Aufnahmeanzeige";
import { AufnahmeschutzKarte } from "./Aufnahmeschutz";
import { SchwebeknopfKarte } from "./Schwebeknopf";
import { TastenkuerzelKarte } from "./Tastenkuerzel";
import { TextUndScreenshotKarte } from "./TextUndScreenshot";
import { SprachbefehleKarte } from "./Sprachbefehle";
import { VorlagenKarte } from "./Vorlagen";
import { AufbewahrungKarte } from "./Aufbewahrung";
import { DatenschutzKarte } from "./Datenschutz";
import { UebertragungKarte } from "./Uebertragung";
import { ErweitertKarte } from "./Erweitert";
import { UeberKarte } from "./Ueber";

export const KARTEN: Readonly<Record<AbschnittsSchluessel, FunctionComponent>> = {
  oberflaeche: OberflaecheKarte,
  start: StartKarte,
  spracherkennung: SpracherkennungKarte,
  nachbearbeitung: NachbearbeitungKarte,
  audio: AudioKarte,
  ablauf: AblaufKarte,
  diktiermodus: DiktiermodusKarte,
  aufnahmeanzeige: AufnahmeanzeigeKarte,
  aufnahmeschutz: AufnahmeschutzKarte,
  schwebeknopf: SchwebeknopfKarte,
  tastenkuerzel: TastenkuerzelKarte,
  textUndScreenshot: TextUndScreenshotKarte,
  sprachbefehle: SprachbefehleKarte,
  vorlagen: VorlagenKarte,
  aufbewahrung: AufbewahrungKarte,
  datenschutz: DatenschutzKarte,
  uebertragung: UebertragungKarte,
  erweitert: ErweitertKarte,
  ueber: UeberKarte,
};
