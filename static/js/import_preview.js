// Import preview: the flip box re-draws the direction of every row whose sign decides it and
// goes along to the other pages of rows, and a new reading of dates that read either way
// shows the preview again with those dates.
(function () {
  'use strict';

  const order = document.querySelector('[data-date-order]');
  if (order) {
    const select = order.querySelector('select');
    const apply = order.querySelector('button[type="submit"]');
    if (apply) apply.classList.add('d-none');
    if (select) select.addEventListener('change', () => order.submit());
  }

  const flip = document.getElementById('flip_signs');
  if (!flip) return;
  const opposite = { income: 'expense', expense: 'income' };
  const classes = { income: 'bg-success', expense: 'bg-danger' };

  const redraw = () => {
    document.querySelectorAll('#preview-table tbody tr[data-type-source="sign"]').forEach((row) => {
      const unflipped = row.dataset.unflippedType;
      if (!opposite[unflipped]) return;
      const shown = flip.checked ? opposite[unflipped] : unflipped;
      const badge = row.querySelector('[data-direction-badge]');
      if (!badge) return;
      badge.textContent = shown;
      badge.classList.remove('bg-success', 'bg-danger', 'bg-secondary');
      badge.classList.add(classes[shown]);
    });
  };

  // The other pages, and the dates read another way, are shown with the flip as it stands here.
  const carryFlip = () => {
    const value = flip.checked ? 'on' : 'off';
    document.querySelectorAll('a[data-page-link]').forEach((link) => {
      const url = new URL(link.href);
      url.searchParams.set('flip_signs', value);
      link.href = url.toString();
    });
    document.querySelectorAll('#preview-pages, [data-date-order]').forEach((form) => {
      let kept = form.querySelector('input[name="flip_signs"]');
      if (!kept) {
        kept = document.createElement('input');
        kept.type = 'hidden';
        kept.name = 'flip_signs';
        form.appendChild(kept);
      }
      kept.value = value;
    });
  };

  flip.addEventListener('change', () => {
    redraw();
    carryFlip();
  });
})();
