// Planning pages: confirmations before deletes, and the pay-schedule fields that follow the
// chosen frequency and schedule type.
(function () {
  'use strict';
  document.querySelectorAll('form[data-confirm]').forEach(function (form) {
    form.addEventListener('submit', function (event) {
      if (!window.confirm(form.dataset.confirm)) event.preventDefault();
    });
  });

  // An account picker's "New account…" choice shows the name field.
  document.querySelectorAll('select[data-new-account]').forEach(function (select) {
    var name = document.getElementById('new_account_name');
    function show() { if (name) name.classList.toggle('d-none', select.value !== 'new:'); }
    select.addEventListener('change', show);
    show();
  });

  var frequency = document.getElementById('frequency');
  var type = document.getElementById('payment_schedule_type');
  if (!frequency || !type) return;
  var anchored = { 'weekly': 'weekly', 'bi-weekly': 'bi_weekly' };
  function sync() {
    if (anchored[frequency.value]) type.value = anchored[frequency.value];
    else if (frequency.value === 'semi-monthly') type.value = 'semi_monthly';
    else if (type.value === 'semi_monthly') frequency.value = 'semi-monthly';
    document.querySelectorAll('[data-schedule]').forEach(function (group) {
      var shown = group.dataset.schedule.split(' ').indexOf(type.value) >= 0;
      group.hidden = !shown;
      group.querySelectorAll('input, select').forEach(function (field) { field.disabled = !shown; });
    });
  }
  frequency.addEventListener('change', sync);
  type.addEventListener('change', function () {
    if (type.value === 'semi_monthly') frequency.value = 'semi-monthly';
    else if (type.value === 'weekly') frequency.value = 'weekly';
    else if (type.value === 'bi_weekly') frequency.value = 'bi-weekly';
    else if (anchored[frequency.value] || frequency.value === 'semi-monthly') frequency.value = 'monthly';
    sync();
  });
  sync();
})();
