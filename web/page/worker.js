// The page's worker: holds the WebAssembly program and the documents opened
// in it, and answers the page's requests (see client.js) one at a time.
// Every request carries an id; the answer, and any progress on the way,
// carry the same id.
import { loadWordmarc, MEDIA_TYPES } from './wordmarc.js';

let ready = loadWordmarc();
// handle -> { document, reading: its paragraphs being read, nextParagraph }
const documents = new Map();
let nextHandle = 1;

// Progress messages at most this often, besides the first and the last.
const PROGRESS_INTERVAL_MS = 50;

function progressReporter(id) {
  let last = 0;
  return (done, total) => {
    const now = performance.now();
    if (done < total && now - last < PROGRESS_INTERVAL_MS) return;
    last = now;
    self.postMessage({ id, progress: { done, total } });
  };
}

const requests = {
  async versions() {
    return (await ready).versions;
  },

  // { file: a File or Blob } -> { handle, identity }
  async open({ file }, id) {
    const wordmarc = await ready;
    const document = await wordmarc.openBlob(file, { onProgress: progressReporter(id) });
    const handle = nextHandle++;
    documents.set(handle, { document, reading: null, nextParagraph: 0 });
    try {
      return { handle, identity: document.identify() };
    } catch (error) {
      documents.delete(handle);
      document.close();
      throw error;
    }
  },

  // { handle, format, options } -> Blob of the converted document
  async convert({ handle, format, options }, id) {
    const { document } = entryOf(handle);
    document.onProgress = progressReporter(id);
    // The pieces gathered in a few large arrays and made one Blob at the
    // end: a Blob made of each piece costs more than the conversion itself.
    const chunks = new OutputChunks();
    document.convert(format, options, (view) => chunks.add(view));
    return new Blob(chunks.done(), { type: MEDIA_TYPES[format] });
  },

  // { handle, first, count } -> up to count paragraphs from index first.
  // Reading goes on from where the last request stopped when it can; the
  // paragraphs before first are passed over without being decoded.
  async paragraphs({ handle, first = 0, count = 100 }) {
    const entry = entryOf(handle);
    if (!entry.reading || entry.nextParagraph > first) {
      entry.reading?.return();
      entry.from = { first };
      entry.reading = entry.document.paragraphs({ from: entry.from });
      entry.nextParagraph = 0;
    }
    entry.from.first = first;
    const paragraphs = [];
    while (paragraphs.length < count) {
      const { value, done } = entry.reading.next();
      if (done) break;
      entry.nextParagraph = value.index + 1;
      paragraphs.push(value);
    }
    return paragraphs;
  },

  async close({ handle }) {
    const entry = entryOf(handle);
    entry.reading?.return();
    entry.document.close();
    documents.delete(handle);
  },
};

// Output gathered in an array that doubles from 64 KiB up to 8 MiB; a full
// array of 8 MiB is made a Blob (which copies it out of the way) and used
// again, so that a long output is neither held here whole nor made of many
// small Blobs, each of which costs about as much as a large one.
class OutputChunks {
  constructor() {
    this.parts = [];
    this.chunk = new Uint8Array(0);
    this.used = 0;
  }

  add(view) {
    for (let at = 0; at < view.length; ) {
      if (this.used === this.chunk.length) this.grow();
      const count = Math.min(view.length - at, this.chunk.length - this.used);
      this.chunk.set(view.subarray(at, at + count), this.used);
      this.used += count;
      at += count;
    }
  }

  grow() {
    if (this.chunk.length === MAX_CHUNK_BYTES) {
      this.parts.push(new Blob([this.chunk]));
      this.used = 0;
      return;
    }
    const larger = new Uint8Array(Math.max(this.chunk.length * 2, 64 << 10));
    larger.set(this.chunk.subarray(0, this.used));
    this.chunk = larger;
  }

  done() {
    return [...this.parts, this.chunk.subarray(0, this.used)];
  }
}
const MAX_CHUNK_BYTES = 8 << 20;

function entryOf(handle) {
  const entry = documents.get(handle);
  if (!entry) throw new Error(`no document ${handle}`);
  return entry;
}

// How many documents are open here, for a look from outside (the page's
// tests check that a removed file leaves nothing behind).
Object.defineProperty(self, 'openDocuments', { get: () => documents.size });

// One request at a time: the program is not re-entrant.
let queue = Promise.resolve();
self.onmessage = ({ data: { id, request, ...args } }) => {
  queue = queue.then(async () => {
    try {
      const result = await requests[request](args, id);
      self.postMessage({ id, result });
    } catch (error) {
      let code = error.code ?? 'failed';
      if (error instanceof WebAssembly.RuntimeError) {
        // The program stopped (it is built without exception handling, so
        // running out of memory ends it): a fresh one takes the next
        // request, and the documents open in this one are gone.
        ready = loadWordmarc();
        documents.clear();
        code = 'restarted';
      }
      self.postMessage({ id, error: { message: error.message, code } });
    }
  });
};
