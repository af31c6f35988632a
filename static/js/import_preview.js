// Import preview: the flip box re-draws the direction of every row whose sign decides it.
(function () {
  'use strict';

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

  flip.addEventListener('change', redraw);
})();
