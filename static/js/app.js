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

  // A form that stores a row sends one post: once it is sent, a second press (a double click,
  // Enter pressed again) is dropped and its buttons are disabled. This listener runs after the
  // form's own ones, so a post that one of them stopped (a declined confirmation) stays pressable.
  function submitButtons(form) {
    return form.querySelectorAll('button:not([type]), button[type="submit"], input[type="submit"]');
  }
  document.addEventListener('submit', function (event) {
    var form = event.target;
    if (!form.matches('form[data-submit-once]') || event.defaultPrevented) return;
    if (form.dataset.sent) {
      event.preventDefault();
      return;
    }
    form.dataset.sent = 'true';
    // Later, once the post has taken its fields: a disabled button would leave out its own.
    setTimeout(function () {
      submitButtons(form).forEach(function (button) { button.disabled = true; });
    }, 0);
  });
  // A page shown again from the history can be sent again.
  window.addEventListener('pageshow', function (event) {
    if (!event.persisted) return;
    document.querySelectorAll('form[data-submit-once][data-sent]').forEach(function (form) {
      delete form.dataset.sent;
      submitButtons(form).forEach(function (button) { button.disabled = false; });
    });
  });
})();
