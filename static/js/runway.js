// Runway pages: the line switches and status buttons answer the period's new figures, the
// period picker, and the next-payday preset of the new-period form.
(function () {
  'use strict';

  var root = document.querySelector('[data-runway-period]');
  if (root) {
    var symbol = root.dataset.currency || '$';
    var money = function (text) {
      var value = Number(text);
      var digits = Math.abs(value).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
      return (value < 0 && digits !== '0.00' ? '-' : '') + symbol + digits;
    };
    var showFigures = function (answer) {
      ['living_money', 'dollars_per_day', 'total_income', 'total_expenses', 'total_budget', 'total_reserves'].forEach(function (key) {
        var cell = root.querySelector('[data-figure="' + key + '"]');
        if (cell && answer[key] !== undefined) cell.textContent = money(answer[key]);
      });
      var living = root.querySelector('[data-figure="living_money"]');
      if (living) living.classList.toggle('amount-expense', Number(answer.living_money) < 0);
    };
    var send = function (row, path, body) {
      return fetch('/runway/item/' + row.dataset.item + path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': root.dataset.csrf, 'X-Requested-With': 'XMLHttpRequest' },
        body: JSON.stringify(body || {}),
        credentials: 'same-origin'
      }).then(function (response) { return response.json(); }).then(function (answer) {
        if (!answer.success) throw new Error(answer.error || 'The change was not saved.');
        showFigures(answer);
        return answer;
      }).catch(function (error) { window.alert(error.message); });
    };
    var styles = { pending: 'secondary', done: 'success', skipped: 'warning' };
    var showStatus = function (row, status) {
      row.dataset.status = status;
      row.querySelectorAll('[data-set-status]').forEach(function (button) {
        var style = styles[button.dataset.setStatus];
        var chosen = button.dataset.setStatus === status;
        button.classList.toggle('btn-' + style, chosen);
        button.classList.toggle('btn-outline-' + style, !chosen);
      });
    };
    root.querySelectorAll('tr[data-item]').forEach(function (row) {
      row.querySelectorAll('[data-set-status]').forEach(function (button) {
        button.addEventListener('click', function () {
          send(row, '/status', { status: button.dataset.setStatus }).then(function (answer) {
            if (answer) showStatus(row, answer.status);
          });
        });
      });
      var toggle = row.querySelector('[data-toggle]');
      if (toggle) toggle.addEventListener('change', function () {
        send(row, '/toggle').then(function (answer) {
          if (!answer) return;
          toggle.checked = answer.is_enabled;
          row.classList.toggle('text-muted', !answer.is_enabled);
          row.classList.toggle('opacity-50', !answer.is_enabled);
        });
      });
    });
    var picker = root.querySelector('[data-period-picker]');
    if (picker) picker.addEventListener('change', function () {
      window.location.href = '/runway/period/' + picker.value;
    });
  }

  var preset = document.querySelector('[data-next-payday]');
  if (preset) preset.addEventListener('click', function () {
    var note = document.querySelector('[data-next-payday-note]');
    fetch('/runway/api/next-payday', { credentials: 'same-origin', headers: { 'X-Requested-With': 'XMLHttpRequest' } })
      .then(function (response) { return response.json(); })
      .then(function (answer) {
        if (!answer.success) { note.textContent = answer.error; return; }
        document.getElementById('start_date').value = answer.suggested_start;
        document.getElementById('end_date').value = answer.suggested_end;
        note.textContent = 'From ' + answer.start_source + ' on ' + answer.start_payday +
          ' to the day before ' + answer.end_source + ' on ' + answer.end_payday + '.';
      });
  });
})();
