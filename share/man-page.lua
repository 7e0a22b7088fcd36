-- docs/converter.md as the man page ewp4(1): the guide's title is dropped
-- (the page has its own header), its sections become the page's sections
-- in capitals, links read as their text (a link to another guide names its
-- file), and each table fits the page.
function Link(el)
  if el.target:match("^[%w_-]+%.md$") then
    el.content:insert(pandoc.Str(" (docs/" .. el.target .. ")"))
  end
  return el.content
end

-- What comes before the first section introduces the guide, not the page.
function Pandoc(doc)
  while #doc.blocks > 0 and not (doc.blocks[1].t == "Header" and doc.blocks[1].level == 1) do
    doc.blocks:remove(1)
  end
  return doc
end

function Header(el)
  if el.level == 1 then return {} end
  el.level = el.level - 1
  if el.level == 1 then
    el.content = pandoc.Str(pandoc.text.upper(pandoc.utils.stringify(el.content)))
  end
  return el
end

function Table(el)
  local total = 0
  for _, column in ipairs(el.colspecs) do total = total + (column[2] or 0) end
  if total > 0 then
    for _, column in ipairs(el.colspecs) do column[2] = (column[2] or 0) * 0.9 / total end
  end
  return el
end
