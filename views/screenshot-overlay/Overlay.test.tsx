// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Overlay } from "./Overlay";

afterEach(cleanup);

function zeigen(verhaeltnis: number | undefined = 1) {
  const zuschneiden = vi.fn();
  const abbrechen = vi.fn();
  const { container } = render(
    <Overlay bild="QUJD" zuschneiden={zuschneiden} abbrechen={abbrechen} verhaeltnis={() => verhaeltnis} />,
  );
  const flaeche = container.querySelector(".overlay")!;
  const ziehen = (von: [number, number], bis: [number, number]) => {
    fireEvent.mouseDown(flaeche, { button: 0, clientX: von[0], clientY: von[1] });
    fireEvent.mouseMove(flaeche, { clientX: bis[0], clientY: bis[1] });
    fireEvent.mouseUp(flaeche, { button: 0, clientX: bis[0], clientY: bis[1] });
  };
  return { container, flaeche, zuschneiden, abbrechen, ziehen };
}

describe("crop overlay", () => {
  it("shows the captured screen, the hint and the close button", () => {
    const { container } = zeigen();
    expect(container.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,QUJD");
    expect(screen.getByText("Bereich auswählen · ESC zum Abbrechen")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Abbrechen" }).textContent).toBe("✕");
  });

  it("draws the rectangle while dragging and hands over image pixels on release", () => {
    const { flaeche, zuschneiden, container } = zeigen(1.5);
    fireEvent.mouseDown(flaeche, { button: 0, clientX: 300, clientY: 200 });
    fireEvent.mouseMove(flaeche, { clientX: 100, clientY: 100 });
    const rechteck = screen.getByTestId("auswahl") as HTMLElement;
    expect([rechteck.style.left, rechteck.style.top, rechteck.style.width, rechteck.style.height]).toEqual([
      "100px",
      "100px",
      "200px",
      "100px",
    ]);
    expect(zuschneiden).not.toHaveBeenCalled();
    fireEvent.mouseUp(flaeche, { button: 0, clientX: 100, clientY: 100 });
    expect(zuschneiden).toHaveBeenCalledExactlyOnceWith({ x: 150, y: 150, w: 300, h: 150 });
    expect(container.querySelector("[data-testid=auswahl]")).toBeNull();
  });

  it("a selection below the minimum does nothing and the overlay stays", () => {
    const { ziehen, zuschneiden, abbrechen, container } = zeigen();
    ziehen([100, 100], [109, 300]);
    expect(zuschneiden).not.toHaveBeenCalled();
    expect(abbrechen).not.toHaveBeenCalled();
    expect(container.querySelector(".overlay")).not.toBeNull();
  });

  it("a mouse move without a pressed button draws nothing", () => {
    const { flaeche, zuschneiden, container } = zeigen();
    fireEvent.mouseMove(flaeche, { clientX: 50, clientY: 50 });
    fireEvent.mouseUp(flaeche, { button: 0, clientX: 400, clientY: 400 });
    expect(container.querySelector("[data-testid=auswahl]")).toBeNull();
    expect(zuschneiden).not.toHaveBeenCalled();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    [
      "the close button, which starts no selection",
      (z: ReturnType<typeof zeigen>) => {
        const knopf = screen.getByRole("button", { name: "Abbrechen" });
        fireEvent.mouseDown(knopf, { button: 0, clientX: 10, clientY: 10 });
        fireEvent.mouseUp(z.flaeche, { button: 0, clientX: 300, clientY: 300 });
        fireEvent.click(knopf);
      },
    ],
  ])("%s cancels", (_name, handeln) => {
    const z = zeigen();
    handeln(z);
    expect(z.abbrechen).toHaveBeenCalledOnce();
    expect(z.zuschneiden).not.toHaveBeenCalled();
  });

  it("other keys do not cancel", () => {
    const { abbrechen } = zeigen();
    fireEvent.keyDown(window, { key: "Enter" });
    expect(abbrechen).not.toHaveBeenCalled();
  });
});
