// Small helpers for the page's elements.

export function byId(id) {
  return document.getElementById(id);
}

// Labels come from files and link text: always text nodes, never HTML.
export function textElement(tag, text, className) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  element.textContent = text;
  return element;
}

// The panel's last line: what a click did, or what went wrong.
export function setStatus(text, problem) {
  const line = byId('copied');
  line.textContent = text;
  line.classList.toggle('problem', Boolean(problem));
}

// Phones and small landscape screens, where the panel sits below the map
// and the overview and legend start folded.
export function isSmallScreen() {
  return matchMedia('(max-width: 600px), (max-height: 500px)').matches;
}
