// The leaderboard page: reads the lists from /api/v1 and draws them. Every
// name from the service is set as text (textContent), never as markup. The
// state lives in the address (?mode=&page=, ?player=ID, ?q=NAME), so every
// view can be linked to.
'use strict';
(function () {
  const MODES = ['alltime', 'today', 'last7days'];
  const PER_PAGE = 20;
  const SVG = 'http://www.w3.org/2000/svg';
  // The game's built-in avatars: a ring, a coloured disc, head and shoulders, and hair.
  const PALETTE = ['#5a6e8c', '#c85a3c', '#469678', '#965aaa', '#d2a032', '#3c82c8', '#b4466e', '#64a03c', '#786450'];
  const SKIN = '#f5dec8';
  const HAIR = ['#462d1e', '#19191e', '#e1be5a', '#aa4623'];
  const BUILT_IN_AVATARS = PALETTE.length;
  const numbers = new Intl.NumberFormat('en-US');

  const $ = (id) => document.getElementById(id);

  function readState() {
    const p = new URLSearchParams(location.search);
    const mode = MODES.includes(p.get('mode')) ? p.get('mode') : 'alltime';
    const page = /^[1-9][0-9]{0,5}$/.test(p.get('page') || '') ? Number(p.get('page')) : 1;
    const player = /^[0-9]{1,32}$/.test(p.get('player') || '') ? p.get('player') : null;
    const q = (p.get('q') || '').slice(0, 64);
    return { mode, page, player, q };
  }

  function address(state) {
    const p = new URLSearchParams();
    p.set('mode', state.mode);
    if (state.player) p.set('player', state.player);
    else if (state.q) p.set('q', state.q);
    else if (state.page > 1) p.set('page', String(state.page));
    return '?' + p.toString();
  }

  async function api(path) {
    const answer = await fetch(path, { headers: { Accept: 'application/json' }, credentials: 'omit' });
    let body = null;
    try { body = await answer.json(); } catch (e) { body = null; }
    if (!answer.ok) {
      const error = new Error(body && typeof body.error === 'string' ? body.error : 'the service did not answer');
      error.status = answer.status;
      throw error;
    }
    return body;
  }

  function svg(name, attributes) {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    return node;
  }

  function avatar(index) {
    const n = Number.isInteger(index) && index >= 0 && index < BUILT_IN_AVATARS ? index : 0;
    const S = 128;
    const picture = svg('svg', { viewBox: `0 0 ${S} ${S}`, class: 'avatar', role: 'img', 'aria-label': `avatar ${n}` });
    picture.appendChild(svg('circle', { cx: S / 2, cy: S / 2, r: S / 2, fill: '#ffffff' }));
    picture.appendChild(svg('circle', { cx: S / 2, cy: S / 2, r: S / 2 - 4, fill: PALETTE[n] }));
    picture.appendChild(svg('ellipse', { cx: S / 2, cy: S * 0.42, rx: S * 0.17, ry: S * 0.19, fill: SKIN }));
    picture.appendChild(svg('ellipse', { cx: S / 2, cy: S * 0.92, rx: S * 0.32, ry: S * 0.26, fill: SKIN }));
    // Hair tells apart the pictures that share a background.
    picture.appendChild(svg('ellipse', { cx: S / 2, cy: S * 0.29, rx: S * 0.18, ry: S * 0.09, fill: HAIR[(n * 7) % 4] }));
    return picture;
  }

  function pictureOf(row) {
    if (typeof row.picture === 'string' && /^https?:\/\/[^\s"'<>\\`]+$/.test(row.picture)) {
      const img = document.createElement('img');
      img.className = 'picture';
      img.alt = '';
      img.loading = 'lazy';
      img.referrerPolicy = 'no-referrer';
      img.addEventListener('error', () => img.replaceWith(avatar(row.avatar)), { once: true });
      img.src = row.picture;
      return img;
    }
    return avatar(row.avatar);
  }

  function playerLink(mode, id) {
    return '?' + new URLSearchParams({ mode, player: id }).toString();
  }

  function cell(className, content) {
    const td = document.createElement('td');
    td.className = className;
    if (content instanceof Node) td.appendChild(content);
    else td.textContent = content;
    return td;
  }

  function drawRows(state, list, highlight) {
    const body = $('rows');
    body.replaceChildren();
    for (const row of list.scores) {
      const tr = document.createElement('tr');
      tr.dataset.rank = String(row.rank);
      tr.dataset.points = String(row.points);
      tr.dataset.level = String(row.level);
      if (row.playerid) tr.dataset.player = row.playerid;
      let name;
      if (/^[0-9]{1,32}$/.test(row.playerid || '')) {
        name = document.createElement('a');
        name.href = playerLink(state.mode, row.playerid);
        name.textContent = row.playername;
      } else {
        name = document.createTextNode(row.playername);
      }
      tr.append(cell('rank', String(row.rank)), cell('pic', pictureOf(row)), cell('name', name),
                cell('level', String(row.level)), cell('points', numbers.format(row.points)));
      tr.cells[2].title = row.playername;
      if (highlight && (highlight.player ? row.playerid === highlight.player : row.rank === highlight.rank)) {
        tr.classList.add('mine');
        tr.setAttribute('aria-current', 'true');
      }
      body.appendChild(tr);
    }
    const pages = Math.max(1, list.pages);
    $('pageinfo').textContent = `Page ${list.page} of ${pages}`;
    pagerLink($('prev'), state, list.page > 1 ? list.page - 1 : 0);
    pagerLink($('next'), state, list.page < pages ? list.page + 1 : 0);
  }

  function pagerLink(link, state, page) {
    if (page) {
      link.href = address({ mode: state.mode, page });
      link.removeAttribute('aria-disabled');
    } else {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
    }
  }

  function drawTabs(state) {
    for (const mode of MODES) {
      const tab = $('tab-' + mode);
      const selected = mode === state.mode;
      tab.classList.toggle('selected', selected);
      tab.setAttribute('aria-selected', selected ? 'true' : 'false');
    }
    $('search-mode').value = state.mode;
  }

  function say(text) { $('status').textContent = text; }

  function drawMatches(state, matches) {
    const list = $('matches');
    list.replaceChildren();
    list.hidden = matches.length === 0;
    for (const m of matches) {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = /^[0-9]{1,32}$/.test(m.playerid || '') ? playerLink(state.mode, m.playerid)
                                                     : address({ mode: state.mode, page: m.page });
      a.textContent = m.playername;
      li.append(a, document.createTextNode(` \u2014 rank ${m.rank}, ${numbers.format(m.points)} points`));
      list.appendChild(li);
    }
  }

  async function showPage(state, page, highlight) {
    const list = await api(`/api/v1/leaderboards/${state.mode}?page=${page}&perpage=${PER_PAGE}`);
    drawRows(state, list, highlight);
    if (list.total === 0) say('Nobody is on this list yet.');
    const mine = document.querySelector('#rows tr.mine');
    if (mine && mine.scrollIntoView) mine.scrollIntoView({ block: 'nearest' });
    return list;
  }

  let generation = 0;

  async function load() {
    const mine = ++generation;
    const state = readState();
    document.body.dataset.state = 'loading';
    drawTabs(state);
    say('Loading\u2026');
    $('search-name').value = state.q;
    if (!state.q) drawMatches(state, []);
    try {
      if (state.player) {
        let found = null;
        try {
          found = await api(`/api/v1/leaderboards/${state.mode}/players/${state.player}?perpage=${PER_PAGE}`);
        } catch (e) {
          if (e.status !== 404) throw e;
        }
        if (mine !== generation) return;
        if (found) {
          await showPage(state, found.page, { player: state.player });
          say(`${found.player.playername} is number ${found.player.rank} with ${numbers.format(found.player.points)} points.`);
        } else {
          await showPage(state, 1, null);
          say('This player has no score in this list.');
        }
      } else if (state.q) {
        const answer = await api(`/api/v1/leaderboards/${state.mode}/search?` +
                                 new URLSearchParams({ name: state.q, perpage: String(PER_PAGE) }).toString());
        if (mine !== generation) return;
        drawMatches(state, answer.matches.slice(1));
        if (answer.matches.length === 0) {
          await showPage(state, 1, null);
          say(`No player whose name holds \u201c${state.q}\u201d is on this list.`);
        } else {
          const best = answer.matches[0];
          await showPage(state, best.page, best.playerid ? { player: best.playerid } : { rank: best.rank });
          const count = answer.more ? `More than ${answer.matches.length}` : String(answer.matches.length);
          say(answer.matches.length > 1 ? `${count} players found; the best placed is shown.`
                                        : `Found ${best.playername} at rank ${best.rank}.`);
        }
      } else {
        await showPage(state, state.page, null);
        if ($('rows').children.length > 0) say('');
      }
      if (mine === generation) document.body.dataset.state = 'ready';
    } catch (e) {
      if (mine !== generation) return;
      $('rows').replaceChildren();
      say('The leaderboard could not be loaded: ' + e.message + '.');
      document.body.dataset.state = 'error';
    }
  }

  function go(state) {
    history.pushState(null, '', address(state));
    load();
  }

  document.addEventListener('click', (event) => {
    const link = event.target.closest ? event.target.closest('a[href^="?"]') : null;
    if (!link || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    history.pushState(null, '', link.getAttribute('href'));
    load();
  });
  $('search').addEventListener('submit', (event) => {
    event.preventDefault();
    const q = $('search-name').value.trim().slice(0, 64);
    const state = readState();
    go(q ? { mode: state.mode, q } : { mode: state.mode, page: 1 });
  });
  window.addEventListener('popstate', load);
  load();
})();
