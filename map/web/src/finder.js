// A list of places to go to (markers, pins): a button per entry that goes
// there, then what `extras` adds to the entry's row.
import { textElement } from './dom.js';

// Entries listed at once; the search narrows the rest.
const kListed = 200;

export function fillFinder(list, found, name, pick, extras) {
  list.replaceChildren();
  found.slice(0, kListed).forEach((entry, i) => {
    const item = document.createElement('li');
    const button = textElement('button', name(entry), 'go');
    button.type = 'button';
    button.addEventListener('click', () => pick(entry));
    item.appendChild(button);
    if (extras) extras(item, entry, i);
    list.appendChild(item);
  });
  if (found.length > kListed) {
    list.appendChild(textElement('li', 'and ' + (found.length - kListed) + ' more: type to narrow'));
  }
}
