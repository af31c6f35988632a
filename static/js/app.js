// Small behaviour shared by every page.
(function () {
  'use strict';
  // Flash messages fade after a while, but errors stay until dismissed, and so does every
  // message of a refused form: its marked fields are described by them.
  var refused = document.querySelector('main [aria-invalid="true"]');
  if (!refused) document.querySelectorAll('.flash-area .alert[data-autohide="true"]').forEach(function (el) {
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
  // refused field that can take it (its message is linked to it), or else on the error
  // message. It waits for the page's own scripts, which may hide fields.
  function focusRefusal() {
    var fields = document.querySelectorAll('main [aria-invalid="true"]');
    for (var i = 0; i < fields.length; i++) {
      if (fields[i].disabled || !fields[i].getClientRects().length) continue;
      fields[i].focus();
      return;
    }
    // A marked form's message may be a warning; unmarked, only an error takes the focus.
    var message = document.querySelector(fields.length ? '.flash-area .alert-danger, .flash-area .alert-warning' : '.flash-area .alert-danger');
    if (!message) return;
    message.setAttribute('tabindex', '-1');
    message.focus();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', focusRefusal);
  else focusRefusal();
})();
