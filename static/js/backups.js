// Backup and close-year pages: ask before a delete, a restore, closing a year or opening it
// again, and put the cursor in the password field of an open unlock or restore card.
(function () {
  'use strict';
  document.querySelectorAll('button[data-confirm]').forEach(function (button) {
    button.addEventListener('click', function (event) {
      if (!window.confirm(button.dataset.confirm)) event.preventDefault();
    });
  });
  var open = document.querySelector('#enc-confirm input[type=password], #enc-unlock input[type=password]');
  if (open) open.focus();
})();
