// The dashboard's charts (spending by category, budgets, the last three months) and the
// background update check.
(function () {
  'use strict';
  var holder = document.getElementById('dashboard-data');
  var data = holder ? JSON.parse(holder.dataset.chart || '{}') : {};
  var palette = ['#2f6f9f', '#e07a5f', '#81b29a', '#f2cc8f', '#6d597a', '#3d405b'];

  function chart(id, config) {
    var canvas = document.getElementById(id);
    if (!canvas || typeof Chart === 'undefined') return;
    config.options = Object.assign({ responsive: true, maintainAspectRatio: false }, config.options || {});
    new Chart(canvas, config);
  }

  if (data.monthly) {
    chart('monthly-chart', {
      type: 'bar',
      data: { labels: data.monthly.labels, datasets: [{ label: 'Spending', data: data.monthly.values, backgroundColor: palette[0] }] },
      options: { plugins: { legend: { display: false } } }
    });
  }
  if (data.budgets && data.budgets.labels.length) {
    chart('budget-chart', {
      type: 'bar',
      data: {
        labels: data.budgets.labels,
        datasets: [
          { label: 'Spent', data: data.budgets.spent, backgroundColor: palette[1] },
          { label: 'Budget', data: data.budgets.budget, backgroundColor: palette[2] }
        ]
      }
    });
  }

  fetch('/api/category-spending', { headers: { 'X-Requested-With': 'XMLHttpRequest' } })
    .then(function (r) { return r.ok ? r.json() : null; })
    .then(function (answer) {
      if (!answer || !answer.categories.length) return;
      chart('category-chart', {
        type: 'doughnut',
        data: {
          labels: answer.categories.map(function (c) { return c.name; }),
          datasets: [{ data: answer.categories.map(function (c) { return Number(c.amount); }), backgroundColor: palette }]
        },
        options: { plugins: { legend: { position: 'bottom' } } }
      });
    })
    .catch(function () {});

  // The answer's texts come from outside: they go into the page as text only.
  fetch('/api/check-update')
    .then(function (r) { return r.json(); })
    .then(function (answer) {
      if (!answer.update_available) return;
      var banner = document.getElementById('update-banner');
      if (!banner) return;
      banner.textContent = 'Corbalt ' + answer.latest_version + ' is available (you have ' + answer.current_version + '). ';
      if (/^https:\/\//.test(answer.download_url || '')) {
        var link = document.createElement('a');
        link.href = answer.download_url;
        link.rel = 'noopener';
        link.textContent = 'Download';
        banner.appendChild(link);
      }
      banner.classList.remove('d-none');
    })
    .catch(function () {});
})();
