/* The paragraphs of a batch and the runs of a paragraph, made from the
 * library's wmh_batch_paragraph and wmh_batch_run records in one call each.
 * A run is a slice of the paragraph's text, a style and a start: three
 * objects and a tuple, which Python code makes no faster than an interpreted
 * loop step a run, several times what the objects cost; a paragraph is the
 * same with eight attributes.  Here each costs what its objects do.  The
 * package falls back to the same work in Python when this is not built. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdint.h>
#include <string.h>

/* wmh_batch_run: offset, length, style, char_offset, char_length. */
enum { kFields = 5, kRecordSize = kFields * sizeof(uint32_t) };

/* wmh_batch_paragraph, field for field (the package's tests compare the
 * size with the header's). */
typedef struct {
  int64_t index;
  size_t text_offset, text_size, text_start, text_length;
  size_t first_run, run_count, first_tab_stop, tab_stop_count;
  int32_t indent, spacing, end, page_break, left_margin, right_margin;
} BatchParagraph;

enum { kTabStopSize = 5 * sizeof(int32_t) }; /* wmh_tab_stop */

/* The starts of runs, numbers below a paragraph's length, as objects made
 * once: a run then allocates its text and itself only.  Python's own cache
 * ends at 256.  Immutable objects, so one module state serves every thread. */
enum { kStartsKept = 4096 };
enum { kIndex, kText, kTabStops, kIndent, kSpacing, kPageBreak, kRuns, kRawRuns, kNames };
static const char *const kNameText[kNames] = {"index",   "text",       "tab_stops", "indent",
                                              "spacing", "page_break", "_runs",     "_raw_runs"};
typedef struct {
  PyObject *starts[kStartsKept];
  /* The attributes a paragraph is given, interned once. */
  PyObject *names[kNames];
} State;

static PyObject *StartObject(State *state, Py_ssize_t start) {
  if (start >= kStartsKept) return PyLong_FromSsize_t(start);
  PyObject **kept = &state->starts[start];
  if (*kept == NULL && (*kept = PyLong_FromSsize_t(start)) == NULL) return NULL;
  Py_INCREF(*kept);
  return *kept;
}

/* The styles of one call, by their bits: a paragraph has a few. */
enum { kStylesKept = 8 };
typedef struct {
  uint32_t bits[kStylesKept];
  PyObject *style[kStylesKept]; /* owned */
  int count;
} Styles;

static PyObject *StyleOf(Styles *seen, uint32_t bits, PyObject *styles, PyObject *make_style) {
  for (int i = 0; i < seen->count; ++i) {
    if (seen->bits[i] == bits) return seen->style[i];
  }
  PyObject *key = PyLong_FromUnsignedLong(bits);
  if (key == NULL) return NULL;
  PyObject *style = PyDict_GetItemWithError(styles, key); /* borrowed */
  if (style != NULL) {
    Py_INCREF(style);
  } else if (!PyErr_Occurred()) {
    style = PyObject_CallOneArg(make_style, key);
  }
  Py_DECREF(key);
  if (style == NULL) return NULL;
  if (seen->count == kStylesKept) {
    Py_DECREF(seen->style[--seen->count]);
  }
  seen->bits[seen->count] = bits;
  seen->style[seen->count++] = style;
  return style;
}

static void ForgetStyles(Styles *seen) {
  for (int i = 0; i < seen->count; ++i) Py_DECREF(seen->style[i]);
}

/* runs(run_type, styles, make_style, text, records) -> tuple of run_type
 * (the fixed arguments first, for functools.partial)
 *
 * styles maps style bits to the style object; make_style(bits) makes one
 * that styles lacks (and enters it). */
static PyObject *runs(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
  if (nargs != 5) {
    PyErr_SetString(PyExc_TypeError, "runs() takes run_type, styles, make_style, text, records");
    return NULL;
  }
  PyObject *text = args[3], *records = args[4], *styles = args[1], *make_style = args[2];
  PyTypeObject *run_type = (PyTypeObject *)args[0];
  if (!PyUnicode_Check(text) || !PyBytes_Check(records) || !PyType_Check(args[0]) ||
      !PyType_IsSubtype(run_type, &PyTuple_Type) || !PyDict_Check(styles)) {
    PyErr_SetString(PyExc_TypeError, "runs() takes str, bytes, a tuple type and a dict");
    return NULL;
  }
  const Py_ssize_t size = PyBytes_GET_SIZE(records);
  if (size % kRecordSize != 0) {
    PyErr_SetString(PyExc_ValueError, "the records are not whole wmh_batch_run records");
    return NULL;
  }
  const Py_ssize_t count = size / kRecordSize, length = PyUnicode_GET_LENGTH(text);
  const char *bytes = PyBytes_AS_STRING(records);
  PyObject *made = PyTuple_New(count);
  if (made == NULL) return NULL;
  State *state = PyModule_GetState(module);
  Styles seen = {.count = 0};
  for (Py_ssize_t i = 0; i < count; ++i) {
    uint32_t field[kFields];
    memcpy(field, bytes + i * kRecordSize, kRecordSize);
    const Py_ssize_t start = field[3], end = (Py_ssize_t)field[3] + field[4];
    if (end > length) {
      PyErr_SetString(PyExc_ValueError, "a run reaches past the paragraph's text");
      goto failed;
    }
    PyObject *style = StyleOf(&seen, field[2], styles, make_style); /* borrowed from seen */
    if (style == NULL) goto failed;
    PyObject *run = run_type->tp_alloc(run_type, 3);
    if (run == NULL) goto failed;
    PyTuple_SET_ITEM(made, i, run);
    PyObject *piece = PyUnicode_Substring(text, start, end);
    PyObject *offset = StartObject(state, start);
    if (piece == NULL || offset == NULL) {
      Py_XDECREF(piece);
      Py_XDECREF(offset);
      goto failed;
    }
    Py_INCREF(style);
    PyTuple_SET_ITEM(run, 0, piece);
    PyTuple_SET_ITEM(run, 1, style);
    PyTuple_SET_ITEM(run, 2, offset);
    /* As CPython does for a tuple of atoms: a run holds a string, a number
     * and a member of the style enumeration, none of which leads back to
     * it, so the collector need not look at the millions of them. */
    PyObject_GC_UnTrack(run);
  }
  ForgetStyles(&seen);
  return made;
failed:
  ForgetStyles(&seen);
  Py_DECREF(made);
  return NULL;
}

/* Sets the attribute, taking the value (NULL: an error already set). */
static int Give(PyObject *object, PyObject *name, PyObject *value) {
  if (value == NULL) return -1;
  const int done = PyObject_SetAttr(object, name, value);
  Py_DECREF(value);
  return done;
}

/* paragraphs(entries, text, runs, stops, paragraph_type, tab_stops_of) -> list
 *
 * entries: wmh_batch_paragraph records; text: the batch's text decoded;
 * runs and stops: the batch's wmh_batch_run and wmh_tab_stop records.
 * tab_stops_of(records) gives the tuple of a paragraph's stops, asked once
 * for each stretch of paragraphs that share them. */
static PyObject *paragraphs(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
  if (nargs != 6) {
    PyErr_SetString(PyExc_TypeError,
                    "paragraphs() takes entries, text, runs, stops, paragraph_type, tab_stops_of");
    return NULL;
  }
  PyObject *entries = args[0], *text = args[1], *runs_bytes = args[2], *stops = args[3],
           *tab_stops_of = args[5];
  PyTypeObject *paragraph_type = (PyTypeObject *)args[4];
  if (!PyBytes_Check(entries) || !PyUnicode_Check(text) || !PyBytes_Check(runs_bytes) ||
      !PyBytes_Check(stops) || !PyType_Check(args[4])) {
    PyErr_SetString(PyExc_TypeError, "paragraphs() takes bytes, str, bytes, bytes and a type");
    return NULL;
  }
  if (PyBytes_GET_SIZE(entries) % (Py_ssize_t)sizeof(BatchParagraph) != 0) {
    PyErr_SetString(PyExc_ValueError, "the entries are not whole wmh_batch_paragraph records");
    return NULL;
  }
  State *state = PyModule_GetState(module);
  for (int i = 0; i < kNames; ++i) {
    if (state->names[i] == NULL &&
        (state->names[i] = PyUnicode_InternFromString(kNameText[i])) == NULL)
      return NULL;
  }
  const Py_ssize_t count = PyBytes_GET_SIZE(entries) / (Py_ssize_t)sizeof(BatchParagraph);
  const Py_ssize_t text_length = PyUnicode_GET_LENGTH(text);
  const Py_ssize_t run_bytes = PyBytes_GET_SIZE(runs_bytes), stop_bytes = PyBytes_GET_SIZE(stops);
  PyObject **names = state->names;
  PyObject *made = PyList_New(count);
  if (made == NULL) return NULL;
  PyObject *tabs = NULL;
  size_t tabs_first = 0, tabs_count = 0;
  for (Py_ssize_t i = 0; i < count; ++i) {
    BatchParagraph entry;
    memcpy(&entry, PyBytes_AS_STRING(entries) + i * (Py_ssize_t)sizeof entry, sizeof entry);
    const size_t text_end = entry.text_start + entry.text_length;
    const size_t runs_end = (entry.first_run + entry.run_count) * kRecordSize;
    const size_t stops_end = (entry.first_tab_stop + entry.tab_stop_count) * kTabStopSize;
    if (text_end > (size_t)text_length || runs_end > (size_t)run_bytes ||
        stops_end > (size_t)stop_bytes) {
      PyErr_SetString(PyExc_ValueError, "a paragraph reaches past its batch");
      goto failed;
    }
    if (tabs == NULL || entry.first_tab_stop != tabs_first || entry.tab_stop_count != tabs_count) {
      Py_XDECREF(tabs);
      PyObject *records =
          PyBytes_FromStringAndSize(PyBytes_AS_STRING(stops) + entry.first_tab_stop * kTabStopSize,
                                    (Py_ssize_t)(entry.tab_stop_count * kTabStopSize));
      tabs = records == NULL ? NULL : PyObject_CallOneArg(tab_stops_of, records);
      Py_XDECREF(records);
      if (tabs == NULL) goto failed;
      tabs_first = entry.first_tab_stop;
      tabs_count = entry.tab_stop_count;
    }
    PyObject *paragraph = paragraph_type->tp_alloc(paragraph_type, 0);
    if (paragraph == NULL) goto failed;
    PyList_SET_ITEM(made, i, paragraph);
    Py_INCREF(tabs);
    Py_INCREF(Py_None);
    if (Give(paragraph, names[kIndex], PyLong_FromLongLong(entry.index)) < 0 ||
        Give(paragraph, names[kText],
             PyUnicode_Substring(text, (Py_ssize_t)entry.text_start, (Py_ssize_t)text_end)) < 0 ||
        Give(paragraph, names[kTabStops], tabs) < 0 ||
        Give(paragraph, names[kIndent], PyLong_FromLong(entry.indent)) < 0 ||
        Give(paragraph, names[kSpacing], PyLong_FromLong(entry.spacing)) < 0 ||
        Give(paragraph, names[kPageBreak], PyBool_FromLong(entry.page_break)) < 0 ||
        Give(paragraph, names[kRuns], Py_None) < 0 ||
        Give(
            paragraph, names[kRawRuns],
            PyBytes_FromStringAndSize(PyBytes_AS_STRING(runs_bytes) + entry.first_run * kRecordSize,
                                      (Py_ssize_t)(entry.run_count * kRecordSize))) < 0) {
      goto failed;
    }
  }
  Py_XDECREF(tabs);
  return made;
failed:
  Py_XDECREF(tabs);
  Py_DECREF(made);
  return NULL;
}

/* The sizes of the records this reads, for the package's layout test. */
static PyObject *record_sizes(PyObject *module, PyObject *unused) {
  (void)module;
  (void)unused;
  return Py_BuildValue("(nn)", (Py_ssize_t)kRecordSize, (Py_ssize_t)sizeof(BatchParagraph));
}

static int Traverse(PyObject *module, visitproc visit, void *arg) {
  State *state = PyModule_GetState(module);
  for (int i = 0; i < kStartsKept; ++i) Py_VISIT(state->starts[i]);
  for (int i = 0; i < kNames; ++i) Py_VISIT(state->names[i]);
  return 0;
}

static int Clear(PyObject *module) {
  State *state = PyModule_GetState(module);
  for (int i = 0; i < kStartsKept; ++i) Py_CLEAR(state->starts[i]);
  for (int i = 0; i < kNames; ++i) Py_CLEAR(state->names[i]);
  return 0;
}

static void Free(void *module) { Clear((PyObject *)module); }

static PyMethodDef methods[] = {
    {"runs", (PyCFunction)(void (*)(void))runs, METH_FASTCALL,
     "runs(run_type, styles, make_style, text, records): the runs of wmh_batch_run records."},
    {"paragraphs", (PyCFunction)(void (*)(void))paragraphs, METH_FASTCALL,
     "paragraphs(entries, text, runs, stops, paragraph_type, tab_stops_of): a batch's paragraphs."},
    {"record_sizes", record_sizes, METH_NOARGS,
     "record_sizes(): the sizes of wmh_batch_run and wmh_batch_paragraph as built."},
    {NULL, NULL, 0, NULL}};

static struct PyModuleDef definition = {PyModuleDef_HEAD_INIT,
                                        "wordmarc._batches",
                                        NULL,
                                        sizeof(State),
                                        methods,
                                        NULL,
                                        Traverse,
                                        Clear,
                                        Free};

PyMODINIT_FUNC PyInit__batches(void) { return PyModule_Create(&definition); }
