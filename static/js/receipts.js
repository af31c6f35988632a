// Match page: the notes dialog's transaction search.
(function () {
  const input = document.getElementById('notes-search');
  const select = document.getElementById('notes-transaction');
  if (!input || !select) return;
  const token = document.querySelector('meta[name="csrf-token"]');
  let timer = null;

  function option(t) {
    const o = document.createElement('option');
    o.value = t.id;
    o.textContent = t.date + ' · ' + t.description + ' · ' + t.amount_text;
    return o;
  }

  async function search() {
    const term = input.value.trim();
    if (term.length < 2) return;
    const reply = await fetch(input.dataset.searchUrl, {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-CSRFToken': token ? token.content : ''},
      body: JSON.stringify({search_term: term}),
    });
    if (!reply.ok) return;
    const found = (await reply.json()).transactions || [];
    select.querySelectorAll('option[data-found]').forEach((o) => o.remove());
    found.forEach((t) => {
      const o = option(t);
      o.dataset.found = '1';
      select.appendChild(o);
    });
    if (found.length) select.value = String(found[0].id);
  }

  input.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(search, 250);
  });
})();

// Receipts and bills page: Sync Mobile and the phone capture code.
(function () {
  const token = document.querySelector('meta[name="csrf-token"]');
  const sync = document.getElementById('sync-mobile');
  const answer = document.getElementById('sync-answer');
  if (sync && answer) {
    sync.addEventListener('click', async () => {
      sync.disabled = true;
      try {
        const reply = await fetch('/pwa/sync-pending', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-CSRFToken': token ? token.content : '' },
          body: '{}',
        });
        const body = await reply.json();
        answer.textContent = body.message || body.error || 'Sync failed.';
        answer.classList.remove('d-none');
        if (String(body.attached_count) !== sync.dataset.attached) window.location.reload();
      } finally {
        sync.disabled = false;
      }
    });
  }

  const dialog = document.getElementById('capture-dialog');
  if (!dialog) return;
  dialog.addEventListener('show.bs.collapse', async () => {
    const image = document.getElementById('capture-qr');
    // Without a relay the dialog says so and there is nothing to pair.
    if (!image) return;
    image.src = image.dataset.src + '?t=' + Date.now();
    const address = await (await fetch('/pwa/capture-url')).json();
    document.getElementById('capture-address').textContent = address.url;
    const form = new FormData();
    form.append('csrf_token', token ? token.content : '');
    await fetch('/pwa/pair', { method: 'POST', body: form });
  });
})();
