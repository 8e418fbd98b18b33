// What the page tells a person about a file, by the verdict on it: the one
// place that turns verdicts into words.  The verdict is the host library's
// (identity.verdict, its word as `wordmarc info --json` gives it); each has
// the page's state of the file, and 'empty' stands for a file of no bytes,
// which the library judges not a document like any other.
const STATES = {
  sound: 'document',
  'ends inside a record': 'damaged',
  'not a document': 'not-a-document',
  'does not look like a document': 'foreign',
};

const VERDICTS = {
  document: {
    list: 'WordMARC document',
    message: null,
    readable: true,
  },
  damaged: {
    list: 'damaged WordMARC document',
    message: (name) =>
      `“${name}” is damaged: the file stops in the middle of its text, so its end is missing. ` +
      'What could be read is shown below and can be downloaded.',
    readable: true,
  },
  'not-a-document': {
    list: 'not a WordMARC document',
    message: (name) => `“${name}” is not a WordMARC document. There is nothing to show or convert.`,
    readable: false,
  },
  foreign: {
    list: 'not a WordMARC document',
    message: (name) =>
      `“${name}” is not a WordMARC document: it starts like one, but what follows is another kind of file. ` +
      'There is nothing to show or convert.',
    readable: false,
  },
  empty: {
    list: 'empty file',
    message: (name) => `“${name}” is empty: it holds no bytes at all. There is nothing to show or convert.`,
    readable: false,
  },
};

// The page's state of an identified file.
export function verdictOf(identity) {
  return identity.size === 0 ? 'empty' : (STATES[identity.verdict] ?? 'not-a-document');
}

export function verdictWords(verdict) {
  return VERDICTS[verdict] ?? VERDICTS['not-a-document'];
}
