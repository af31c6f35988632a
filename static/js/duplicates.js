// The duplicate finder: asks before a resolution deletes a row, and marks the words the
// two descriptions of a pair do not share so the difference is easy to see.
(function () {
  'use strict';
  document.querySelectorAll('button[data-confirm]').forEach(function (button) {
    button.addEventListener('click', function (event) {
      if (!window.confirm(button.dataset.confirm)) event.preventDefault();
    });
  });

  function words(element) {
    return new Set(element.textContent.toLowerCase().split(/\s+/).filter(Boolean));
  }

  function markUnshared(element, others) {
    var parts = element.textContent.split(/(\s+)/);
    element.textContent = '';
    parts.forEach(function (part) {
      if (part.trim() && !others.has(part.toLowerCase())) {
        var mark = document.createElement('mark');
        mark.textContent = part;
        element.appendChild(mark);
      } else {
        element.appendChild(document.createTextNode(part));
      }
    });
  }

  document.querySelectorAll('.duplicate-pair').forEach(function (pair) {
    var descriptions = pair.querySelectorAll('[data-description]');
    if (descriptions.length !== 2) return;
    var first = words(descriptions[0]);
    var second = words(descriptions[1]);
    markUnshared(descriptions[0], second);
    markUnshared(descriptions[1], first);
  });
})();
