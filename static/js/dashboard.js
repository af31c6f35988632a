// The dashboard's charts (spending by category, budgets, the last three months), each drawn
// when its box comes near the screen (charts.js), and the background update check.
(function () {
  'use strict';
  var holder = document.getElementById('dashboard-data');
  var data = holder ? JSON.parse(holder.dataset.chart || '{}') : {};
  var palette = ['#2f6f9f', '#e07a5f', '#81b29a', '#f2cc8f', '#6d597a', '#3d405b'];
  // Every figure a chart shows carries the person's currency, on the axis and in the tips.
  var money = window.corbaltCharts.money(holder ? holder.dataset.currency || '' : '');
  var amountAxis = { y: { beginAtZero: true, ticks: { callback: function (value) { return money(value, 0); } } } };
  function amountTip(context) {
    return (context.dataset.label ? context.dataset.label + ': ' : context.label + ': ') + money(context.parsed.y !== undefined ? context.parsed.y : context.parsed, 2);
  }

  function chart(id, config) {
    if (holder) window.corbaltCharts.draw(document.getElementById(id), holder.dataset.chartLibrary, config);
  }

  if (data.monthly) {
    chart('monthly-chart', {
      type: 'bar',
      data: { labels: data.monthly.labels, datasets: [{ label: 'Spending', data: data.monthly.values, backgroundColor: palette[0] }] },
      options: { scales: amountAxis, plugins: { legend: { display: false }, tooltip: { callbacks: { label: amountTip } } } }
    });
  }
  if (data.budgets && data.budgets.labels.length) {
    chart('budget-chart', {
      type: 'bar',
      data: {
        labels: data.budgets.labels,
        datasets: [
          { label: 'Spent', data: data.budgets.spent, backgroundColor: palette[1] },
          { label: 'Available', data: data.budgets.budget, backgroundColor: palette[2] }
        ]
      },
      options: { scales: amountAxis, plugins: { tooltip: { callbacks: { label: amountTip } } } }
    });
  }

  chart('category-chart', function () {
    return fetch('/api/category-spending', { headers: { 'X-Requested-With': 'XMLHttpRequest' } })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (answer) {
        if (!answer || !answer.categories.length) return null;
        return {
          type: 'doughnut',
          data: {
            labels: answer.categories.map(function (c) { return c.name; }),
            datasets: [{ data: answer.categories.map(function (c) { return Number(c.amount); }), backgroundColor: palette }]
          },
          options: { plugins: { legend: { position: 'bottom' }, tooltip: { callbacks: { label: amountTip } } } }
        };
      });
  });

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
