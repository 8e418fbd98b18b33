// Runs before the page's modules, and also where they cannot run: opened
// from a file (file://), a browser loads neither the page's modules nor its
// worker, so the page says how to serve it instead of waiting for ever.
if (location.protocol === 'file:') {
  document.addEventListener('DOMContentLoaded', () => {
    const status = document.getElementById('engine-status');
    const command = document.createElement('code');
    command.textContent = 'bash web/serve.sh';
    status.replaceChildren(
      'This page cannot run when opened as a file: browsers do not load its converter from file:// ' +
        'addresses. Serve it instead: run ',
      command,
      ' in the project and open http://127.0.0.1:8000/.',
    );
    status.classList.add('alert');
    document.getElementById('file-input').disabled = true;
    document.querySelector('label[for="file-input"]').classList.add('unavailable');
  });
}
