// Small behaviour shared by every page.
(function () {
  'use strict';
  // Flash messages fade after a while, but errors stay until dismissed.
  document.querySelectorAll('.flash-area .alert[data-autohide="true"]').forEach(function (el) {
    setTimeout(function () {
      el.classList.remove('show');
      setTimeout(function () { el.remove(); }, 300);
    }, 6000);
  });
})();
