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

  // A menu closed while the focus is in it (Escape does that) gives the focus back to its
  // toggle, instead of losing it with the hidden menu.
  var focusWasInMenu = false;
  document.addEventListener('hide.bs.dropdown', function (event) {
    var menu = event.target.parentElement.querySelector('.dropdown-menu');
    focusWasInMenu = !!menu && menu.contains(document.activeElement);
  });
  document.addEventListener('hidden.bs.dropdown', function (event) {
    if (focusWasInMenu) event.target.focus();
    focusWasInMenu = false;
  });

  // A form that came back refused puts focus where a screen reader hears why: on the first
  // refused field (its message is linked to it), or else on the error message.
  function focusRefusal() {
    var field = document.querySelector('main [aria-invalid="true"]');
    if (field) { field.focus(); return; }
    var message = document.querySelector('.flash-area .alert-danger');
    if (!message) return;
    message.setAttribute('tabindex', '-1');
    message.focus();
  }
  focusRefusal();
})();
