// Backup and close-year pages: ask before a delete, a restore, closing a year or opening it
// again, put the cursor in the password field of an open unlock or restore card, and say that
// a backup is being made until its page comes back.
(function () {
  'use strict';
  document.querySelectorAll('button[data-confirm]').forEach(function (button) {
    button.addEventListener('click', function (event) {
      if (!window.confirm(button.dataset.confirm)) event.preventDefault();
    });
  });
  var working = document.getElementById('backup-working');
  var backupButtons = document.querySelectorAll('form[data-working] button[type=submit]');
  function showWorking(text) {
    working.querySelector('[data-text]').textContent = text;
    working.classList.toggle('d-none', !text);
    // One backup at a time: a second press would only queue behind the first.
    backupButtons.forEach(function (button) { button.disabled = Boolean(text); });
  }
  document.querySelectorAll('form[data-working]').forEach(function (form) {
    form.addEventListener('submit', function () { showWorking(form.dataset.working); });
  });
  // A page brought back by the Back button is not working on anything.
  window.addEventListener('pageshow', function (event) {
    if (event.persisted && working) showWorking('');
  });
  var open = document.querySelector('#enc-confirm input[type=password], #enc-unlock input[type=password]');
  if (open) open.focus();
})();
