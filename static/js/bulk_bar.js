// The bulk action bar of the list pages: tick rows, then delete them or set their
// category, type or account in one request. The server acts on exactly the ticked ids.
(function () {
  'use strict';
  var bar = document.getElementById('bulk-bar');
  var table = document.querySelector('[data-bulk-table]');
  if (!bar || !table) return;
  var count = document.getElementById('bulk-count');
  var message = document.getElementById('bulk-message');
  var archivedHidden = bar.dataset.archivedHidden === 'true';

  function boxes() { return table.querySelectorAll('input[data-bulk-id]'); }
  function selectedIds() {
    return Array.prototype.filter.call(boxes(), function (b) { return b.checked; })
      .map(function (b) { return Number(b.dataset.bulkId); });
  }
  function refresh() {
    var n = selectedIds().length;
    count.textContent = String(n);
    bar.classList.toggle('d-none', n === 0);
  }
  function show(text, ok) {
    message.textContent = text;
    message.className = 'small ms-auto ' + (ok ? 'text-success' : 'text-danger');
  }

  function send(path, body) {
    body.ids = selectedIds();
    return fetch(path, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-Requested-With': 'XMLHttpRequest' },
      body: JSON.stringify(body)
    }).then(function (response) {
      return response.json().catch(function () { return { success: false, error: 'HTTP ' + response.status }; });
    }).then(function (answer) {
      if (answer.success) {
        show(answer.message, true);
        setTimeout(function () { window.location.reload(); }, 600);
      } else {
        show(answer.error || 'Something went wrong', false);
      }
    }).catch(function (error) { show(String(error), false); });
  }

  table.addEventListener('change', function (event) {
    if (event.target.matches('[data-bulk-all]')) {
      boxes().forEach(function (b) { b.checked = event.target.checked; });
    }
    refresh();
  });
  document.getElementById('bulk-category').addEventListener('change', function (event) {
    if (!event.target.value) return;
    send('/transactions/bulk-update-category', { category_id: Number(event.target.value) });
  });
  document.getElementById('bulk-type').addEventListener('change', function (event) {
    if (!event.target.value) return;
    send('/transactions/bulk-update-type', { type: event.target.value });
  });
  document.getElementById('bulk-account').addEventListener('change', function (event) {
    if (!event.target.value) return;
    send('/transactions/bulk-relabel-account', { account: event.target.value });
  });
  document.getElementById('bulk-delete').addEventListener('click', function () {
    var n = selectedIds().length;
    var question = 'Delete ' + n + ' transaction(s)? This cannot be undone.';
    if (archivedHidden) question += ' Archived rows are hidden and are not part of the selection.';
    if (window.confirm(question)) send('/transactions/bulk-delete', {});
  });
  refresh();
})();
