// The page's side of the worker (worker.js): requests as promises, with
// progress handed to a callback while the worker reads the document.
export class WordmarcWorker {
  constructor(url = new URL('./worker.js', import.meta.url)) {
    this.worker = new Worker(url, { type: 'module' });
    this.pending = new Map(); // id -> { resolve, reject, onProgress }
    this.nextId = 1;
    this.worker.onmessage = ({ data }) => this.answer(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.failAll(new Error(event.message || 'the converter could not start'));
    };
  }

  request(request, args = {}, { onProgress = null, transfer = [] } = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ id, request, ...args }, transfer);
    });
  }

  answer({ id, progress, result, error }) {
    const call = this.pending.get(id);
    if (!call) return;
    if (progress) {
      if (call.onProgress) call.onProgress(progress.done, progress.total);
      return;
    }
    this.pending.delete(id);
    if (error) {
      const failure = new Error(error.message);
      failure.code = error.code;
      call.reject(failure);
    } else {
      call.resolve(result);
    }
  }

  failAll(error) {
    for (const call of this.pending.values()) call.reject(error);
    this.pending.clear();
  }

  versions() {
    return this.request('versions');
  }

  // Opens a File or Blob and identifies it: { handle, identity }.  The
  // worker reads the file itself: the page never holds its bytes.
  open(file, onProgress) {
    return this.request('open', { file }, { onProgress });
  }

  // A Blob of the document in format ('text', 'html', 'odt' or 'docx').
  convert(handle, format, options = {}, onProgress = null) {
    return this.request('convert', { handle, format, options }, { onProgress });
  }

  // The paragraphs, fetched from the worker in batches.
  async *paragraphs(handle, batch = 200) {
    for (let first = 0; ; first += batch) {
      const paragraphs = await this.request('paragraphs', { handle, first, count: batch });
      yield* paragraphs;
      if (paragraphs.length < batch) return;
    }
  }

  // Up to count paragraphs from index first, as one array.
  paragraphPage(handle, first, count) {
    return this.request('paragraphs', { handle, first, count });
  }

  close(handle) {
    return this.request('close', { handle });
  }
}
