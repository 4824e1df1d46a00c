// The card "textUndScreenshot".

export function TextUndScreenshotKarte() {
  return null;
}
