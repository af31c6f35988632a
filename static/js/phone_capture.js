// The phone's capture page: one photo, receipt or bill, posted to this computer.
(function () {
  const form = document.getElementById('phone-capture-form');
  if (!form) return;
  const input = document.getElementById('capture-image');
  const send = document.getElementById('capture-send');
  const name = document.getElementById('capture-file-name');
  const answer = document.getElementById('capture-answer');

  function show(text, ok) {
    answer.textContent = text;
    answer.className = 'alert mt-3 ' + (ok ? 'alert-success' : 'alert-danger');
  }

  input.addEventListener('change', () => {
    const file = input.files[0];
    name.textContent = file ? file.name : 'No photo chosen yet.';
    send.disabled = !file;
  });

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    send.disabled = true;
    send.textContent = 'Reading…';
    try {
      const reply = await fetch('/pwa/upload', { method: 'POST', body: new FormData(form) });
      const body = await reply.json();
      if (body.success) {
        show(body.message + (body.items_found ? ` (${body.items_found} items)` : ''), true);
        form.reset();
        name.textContent = 'No photo chosen yet.';
      } else {
        show(body.error || 'The photo could not be read.', false);
      }
    } catch (error) {
      show('The photo could not be sent. Check the connection and try again.', false);
    } finally {
      send.textContent = 'Send';
      send.disabled = !input.files[0];
    }
  });
})();
