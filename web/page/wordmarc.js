// WordMARC documents in JavaScript: the filter module, the host library and
// the exporters compiled to WebAssembly (wordmarc-wasm.mjs), behind a small
// interface.  Everything runs where this module is loaded; the page loads it
// in a Web Worker (worker.js) so that a long document never blocks the page.
//
//   const wordmarc = await loadWordmarc();
//   const doc = wordmarc.open(bytes, { onProgress: (done, total) => ... });
//   (or await wordmarc.openBlob(file, ...) for a File or Blob)
//   doc.identify();          // { verdict: 'sound' | 'ends inside a record' | ..., ... }
//   doc.text(); doc.html({ title }); doc.odt(); doc.docx();
//   for (const paragraph of doc.paragraphs()) ...
//   doc.close();
import createWordmarcWasm from './wordmarc-wasm.mjs';

// Results and formats of the program's bridge (web/wasm/bridge.h).
const OK = 0;
const NOT_A_DOCUMENT = -1;
const END = 1;
// The host library's verdict kinds (WMH_VERDICT_*): a sound document has no message.
const VERDICT_DOCUMENT = 0;
const FORMATS = { text: 1, html: 2, odt: 4, docx: 5 };
const PARAGRAPH_FIELDS = 10; // WmwParagraph
export const MEDIA_TYPES = {
  text: 'text/plain;charset=utf-8',
  html: 'text/html;charset=utf-8',
  odt: 'application/vnd.oasis.opendocument.text',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
};
export const FORMAT_NAMES = Object.keys(FORMATS);

// Style bits of a paragraph's runs: 1 << attribute code, and the region bit.
const STYLE_BITS = {
  bold: 1 << 2,
  underline: 1 << 3,
  italic: 1 << 4,
  raised: 1 << 10,
  lowered: 1 << 11,
  outlined: 1 << 12,
  region: 1 << 20,
};

const STYLE_ENTRIES = Object.entries(STYLE_BITS);

export class WordmarcError extends Error {
  constructor(message, code) {
    super(message);
    this.name = 'WordmarcError';
    this.code = code === NOT_A_DOCUMENT ? 'not-a-document' : 'failed';
  }
}

const utf8 = new TextDecoder('utf-8');
const utf8Encoder = new TextEncoder();

// wasmBinary: the .wasm bytes, for hosts without fetch of a file URL.
export async function loadWordmarc({ wasmBinary } = {}) {
  const program = await createWordmarcWasm({
    ...(wasmBinary ? { wasmBinary } : {}),
    // The bridge's imports; they reach whatever call is running.
    wordmarcOutput(address, size) {
      program.current.output(program.HEAPU8.subarray(address, address + size));
    },
    wordmarcProgress(done, total) {
      const onProgress = program.current.onProgress;
      if (onProgress) onProgress(done, total);
    },
  });
  program.current = { output: null, onProgress: null };
  return new Wordmarc(program);
}

class Wordmarc {
  constructor(program) {
    this.program = program;
  }

  // "module 1.0.0; host library 1.0.0"
  get versions() {
    return this.string(this.program._wmw_versions());
  }

  // A document over bytes (an ArrayBuffer or a typed array), which are copied
  // into the program.  onProgress(bytesRead, size) is called as it is read.
  open(bytes, { onProgress = null } = {}) {
    const view = ArrayBuffer.isView(bytes)
      ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
      : new Uint8Array(bytes);
    const address = this.allocate(view.length);
    this.program.HEAPU8.set(view, address);
    return this.adopt(address, view.length, onProgress);
  }

  // The same over a Blob or File, read straight into the program piece by
  // piece, so that its bytes are never held twice.
  async openBlob(blob, { onProgress = null } = {}) {
    const address = this.allocate(blob.size);
    let at = address;
    try {
      // Through one buffer used again and again where the browser lends it
      // (a byte stream): a piece made for each read is garbage as large as
      // the file, which the page's memory holds until it is collected.
      let reader = null;
      try {
        reader = blob.stream().getReader({ mode: 'byob' });
      } catch {
        reader = blob.stream().getReader();
      }
      let buffer = new Uint8Array(1 << 20);
      for (;;) {
        const { value, done } = reader instanceof ReadableStreamBYOBReader ? await reader.read(buffer) : await reader.read();
        if (done) break;
        this.program.HEAPU8.set(value, at);
        at += value.length;
        if (reader instanceof ReadableStreamBYOBReader) buffer = new Uint8Array(value.buffer);
      }
    } catch (error) {
      this.program._wmw_free(address);
      throw error;
    }
    return this.adopt(address, at - address, onProgress);
  }

  allocate(size) {
    const address = this.program._wmw_alloc(size);
    if (address === 0) throw new WordmarcError('out of memory for the document', -3);
    return address;
  }

  adopt(address, size, onProgress) {
    const handle = this.program._wmw_open(address, size);
    if (handle === 0) throw new WordmarcError('out of memory for the document', -3);
    return new WordmarcDocument(this, handle, size, onProgress);
  }

  string(address) {
    const heap = this.program.HEAPU8;
    let end = address;
    while (heap[end] !== 0) ++end;
    return utf8.decode(heap.subarray(address, end));
  }

  // Runs call() with the output pieces going to output (a view valid only
  // during the call) and progress to onProgress.
  run(onProgress, output, call) {
    const previous = this.program.current;
    this.program.current = { output, onProgress };
    try {
      return call();
    } finally {
      this.program.current = previous;
    }
  }

  // Copies strings into the program for the duration of call(...addresses).
  withStrings(strings, call) {
    const addresses = strings.map((s) => {
      if (s == null) return 0;
      const bytes = utf8Encoder.encode(s);
      const address = this.program._wmw_alloc(bytes.length + 1);
      this.program.HEAPU8.set(bytes, address);
      this.program.HEAPU8[address + bytes.length] = 0;
      return address;
    });
    try {
      return call(...addresses);
    } finally {
      for (const address of addresses) if (address) this.program._wmw_free(address);
    }
  }
}

class WordmarcDocument {
  constructor(wordmarc, handle, size, onProgress) {
    this.wordmarc = wordmarc;
    this.program = wordmarc.program;
    this.handle = handle;
    this.size = size;
    this.onProgress = onProgress;
  }

  // What the file is: the host library's verdict, its word as `wordmarc
  // info --json` gives it ('sound', 'ends inside a record', 'does not look
  // like a document', 'not a document'); message says why when it is not
  // sound (for a file that does not look like a document, what is wrong
  // with its records).  Paragraphs and page breaks as `wordmarc info`
  // counts them.
  identify() {
    const p = this.program;
    const out = p._wmw_alloc(16);
    try {
      const result = this.wordmarc.run(this.onProgress, null, () => p._wmw_identify(this.live(), out));
      if (result !== OK) throw this.error(result);
      const fields = new Int32Array(p.HEAPU8.buffer, out, 4);
      return {
        verdict: this.wordmarc.string(p._wmw_verdict_word(this.live())),
        message: fields[0] === VERDICT_DOCUMENT ? '' : this.message(),
        size: this.size,
        paragraphs: fields[1],
        pageBreaks: fields[2],
        openResult: fields[3],
      };
    } finally {
      p._wmw_free(out);
    }
  }

  // The document in one of FORMAT_NAMES, as an array of byte pieces, or
  // handed piece by piece to output(view), the view valid only during the
  // call.  Options: expandTabs (text), charset (text, html), title (html,
  // odt, docx).
  convert(format, { expandTabs = false, charset = null, title = null } = {}, output = null) {
    const code = FORMATS[format];
    if (!code) throw new WordmarcError(`no such format: ${format}`, -4);
    const pieces = [];
    const take = output ?? ((view) => pieces.push(view.slice()));
    const result = this.wordmarc.withStrings([charset, title], (charsetAt, titleAt) =>
      this.wordmarc.run(this.onProgress, take, () =>
        this.program._wmw_convert(this.live(), code, expandTabs ? 1 : 0, charsetAt, titleAt),
      ),
    );
    if (result !== OK) throw this.error(result);
    return pieces;
  }

  text(options) {
    return decodePieces(this.convert('text', options));
  }
  html(options) {
    return decodePieces(this.convert('html', options));
  }
  odt(options) {
    return joinPieces(this.convert('odt', options));
  }
  docx(options) {
    return joinPieces(this.convert('docx', options));
  }

  // The paragraphs one at a time, read from the module only as far as they
  // are taken: { index, text, runs: [{ text, bold, italic, ... }], tabStops,
  // indent, spacing (twips), pageBreak }.  charset as for text().  Those
  // before from.first are read but not decoded, nor handed out; the caller
  // may move from.first on between paragraphs.
  *paragraphs({ charset = null, from = { first: 0 } } = {}) {
    const p = this.program;
    const reader = this.wordmarc.withStrings([charset], (charsetAt) =>
      p._wmw_paragraphs_open(this.live(), charsetAt),
    );
    if (reader === 0) throw this.error(-5);
    const out = p._wmw_alloc(PARAGRAPH_FIELDS * 4);
    try {
      for (;;) {
        const result = p._wmw_paragraphs_next(reader, out);
        if (result === END) return;
        if (result !== OK) throw this.error(result);
        if (new Uint32Array(p.HEAPU8.buffer, out, 1)[0] < from.first) continue;
        yield this.paragraphAt(out);
      }
    } finally {
      p._wmw_free(out);
      p._wmw_paragraphs_close(reader);
    }
  }

  close() {
    if (this.handle) this.program._wmw_close(this.handle);
    this.handle = 0;
  }

  paragraphAt(address) {
    const heap = this.program.HEAPU8;
    const f = new Uint32Array(heap.buffer, address, PARAGRAPH_FIELDS);
    const signed = new Int32Array(heap.buffer, address, PARAGRAPH_FIELDS);
    const textBytes = heap.subarray(f[1], f[1] + f[2]);
    const runWords = new Uint32Array(heap.buffer, f[3], f[4] * 3);
    const runs = [];
    for (let i = 0; i < f[4]; ++i) {
      const [offset, length, style] = runWords.subarray(i * 3, i * 3 + 3);
      const run = { text: utf8.decode(textBytes.subarray(offset, offset + length)) };
      for (const [name, bit] of STYLE_ENTRIES) if (style & bit) run[name] = true;
      runs.push(run);
    }
    const stopWords = new Int32Array(heap.buffer, f[5], f[6] * 5);
    const tabStops = [];
    for (let i = 0; i < f[6]; ++i) {
      const [kind, position, alignByte, alignChar, leaderChar] = stopWords.subarray(i * 5, i * 5 + 5);
      tabStops.push({
        aligned: kind === 4,
        position,
        alignChar: alignChar ? String.fromCodePoint(alignChar) : '',
        alignByte,
        leaderChar,
      });
    }
    return {
      index: f[0],
      text: utf8.decode(textBytes),
      runs,
      tabStops,
      indent: signed[7],
      spacing: signed[8],
      pageBreak: signed[9] === 1,
    };
  }

  live() {
    if (!this.handle) throw new WordmarcError('the document is closed', -5);
    return this.handle;
  }

  message() {
    return this.wordmarc.string(this.program._wmw_message(this.handle));
  }

  error(result) {
    return new WordmarcError(this.message(), result);
  }
}

function joinPieces(pieces) {
  const size = pieces.reduce((sum, piece) => sum + piece.length, 0);
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

function decodePieces(pieces) {
  const decoder = new TextDecoder('utf-8');
  let text = '';
  for (const piece of pieces) text += decoder.decode(piece, { stream: true });
  return text + decoder.decode();
}
