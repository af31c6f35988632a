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
    o.textContent = t.date + ' · ' + t.description + ' · $' + t.amount;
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
