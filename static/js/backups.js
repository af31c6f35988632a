// Backup Management: asks before a delete or a restore, and puts the cursor in the password
// field of an open unlock or restore card.
(function () {
  'use strict';
  document.querySelectorAll('#backup-files button[data-confirm]').forEach(function (button) {
    button.addEventListener('click', function (event) {
      if (!window.confirm(button.dataset.confirm)) event.preventDefault();
    });
  });
  var open = document.querySelector('#enc-confirm input[type=password], #enc-unlock input[type=password]');
  if (open) open.focus();
})();
